# The page: build-web/index.html with its script, style, worklet and the program as
# pelundo3.js + pelundo3.wasm.
set(TOOL_SOURCES colour_mapping.cpp memory_image_file.cpp mode_picture.cpp picture_import.cpp
  music_halftone.cpp picture_reader.cpp sample_picture.cpp screen_fitting.cpp tool_modes.cpp)
list(TRANSFORM TOOL_SOURCES PREPEND ${TOP}/picture/)
add_library(web_tools STATIC ${TOOL_SOURCES} compat/jpeg_reader_none.cpp compat/png_reader_stb.cpp
  compat/pixbuf_reader_none.cpp)
target_link_libraries(web_tools PUBLIC web_host)

add_executable(pelundo3-page
  page/audio_feed.cpp page/key_names.cpp page/page_bridge.cpp page/web_entry.cpp
  page/web_host.cpp)
target_link_libraries(pelundo3-page PRIVATE web_tools)
set(PAGE_EXPORTS _pelundo3_prepare_sample,_pelundo3_prepare_file,_pelundo3_prepare_pixels,_pelundo3_run,_pelundo3_message,_pelundo3_fit_screen,_pelundo3_key_text,_pelundo3_clock_seconds,_malloc,_free)
target_link_options(pelundo3-page PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_IMPORTS=['pelundo3_page_wait'] -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createPelundo3 -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=[${PAGE_EXPORTS}] -sEXPORTED_RUNTIME_METHODS=[ccall,FS,UTF8ToString,stringToUTF8]
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1073741824 -sTOTAL_STACK=1048576)
set_target_properties(pelundo3-page PROPERTIES OUTPUT_NAME pelundo3 SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The page's own files, copied beside the program.
foreach(file index.html page.css page.js keypad.js audio_worklet.js)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/page/${file} ${CMAKE_BINARY_DIR}/${file} COPYONLY)
endforeach()

# The import and sample tools under node: the page's picture import checked against the
# native tools' (tests/web/identical_results.sh).
foreach(tool import sample)
  add_executable(pelundo3-${tool}-node ${TOP}/tools/${tool}_main.cpp)
  target_link_libraries(pelundo3-${tool}-node PRIVATE web_tools)
  target_link_options(pelundo3-${tool}-node PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0)
  set_target_properties(pelundo3-${tool}-node PROPERTIES SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
