#pragma once
// Where the music is: each tile of the scan is announced to the front end as it begins, with
// its rectangle, its number and the plan's tile count. Nothing of the program reads it.

// The scan is about to begin: the next tile announced is tile 1 of the plan's count.
void beginTileAnnouncements();

// Announces the tile the scanner begins now, whose origin is at outerPos and innerPos of the
// scan plan's axes.
void announceTile(float outerPos, float innerPos);
