# cmake -DSITE=folder -DKEEP="a;b;c" -P prune_site.cmake: removes from the folder every entry
# whose name is not kept, so that it holds the page's files and nothing else.
cmake_minimum_required(VERSION 3.20)
file(GLOB entries RELATIVE ${SITE} ${SITE}/*)
foreach(entry ${entries})
  if(NOT entry IN_LIST KEEP)
    file(REMOVE_RECURSE ${SITE}/${entry})
  endif()
endforeach()
