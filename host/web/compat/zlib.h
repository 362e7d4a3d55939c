#pragma once
// The part of zlib's gzip file interface that the font loader uses, for the WebAssembly build
// (which has no zlib): gzopen reads the whole file, a gzip file is inflated with stb's
// inflater, any other file is read unchanged.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlainGzFile* gzFile;

gzFile gzopen(const char* path, const char* mode);
// The next bytes, at most length; 0 at the end, -1 when the file could not be inflated.
int gzread(gzFile file, void* buffer, unsigned length);
int gzclose(gzFile file);

#ifdef __cplusplus
}
#endif
