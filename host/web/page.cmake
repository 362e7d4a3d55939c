# The page: build-web/site/ holds index.html with its script, style, worklet and the program as
# pelundo3.js + pelundo3.wasm, and nothing else: the folder to publish as it is.
set(PELUNDO3_SITE_DIR ${CMAKE_BINARY_DIR}/site)

add_executable(pelundo3-page
  page/audio_feed.cpp page/key_names.cpp page/page_bridge.cpp page/web_entry.cpp
  page/web_host.cpp)
target_link_libraries(pelundo3-page PRIVATE pelundo3_compose pelundo3_picture pelundo3_host)
set(PAGE_EXPORTS _pelundo3_prepare_sample,_pelundo3_prepare_file,_pelundo3_prepare_pixels,_pelundo3_run,_pelundo3_message,_pelundo3_fit_screen,_pelundo3_key_text,_pelundo3_clock_seconds,_pelundo3_prepare_composed,_pelundo3_composed_answers,_pelundo3_composed_key_script,_pelundo3_composed_report,_malloc,_free)
target_link_options(pelundo3-page PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_IMPORTS=['pelundo3_page_wait'] -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createPelundo3 -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=[${PAGE_EXPORTS}] -sEXPORTED_RUNTIME_METHODS=[ccall,FS,UTF8ToString,stringToUTF8]
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1073741824 -sTOTAL_STACK=1048576)
set_target_properties(pelundo3-page PROPERTIES OUTPUT_NAME pelundo3 SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${PELUNDO3_SITE_DIR})

# The page's own files, copied beside the program when they change.
set(PAGE_FILES index.html page.css page.js keypad.js audio_worklet.js video_recording.js)
set(site_files pelundo3.js pelundo3.wasm)
set(site_copies)
foreach(file ${PAGE_FILES})
  add_custom_command(OUTPUT ${PELUNDO3_SITE_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/page/${file} ${PELUNDO3_SITE_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/page/${file}
    VERBATIM)
  list(APPEND site_copies ${PELUNDO3_SITE_DIR}/${file})
  list(APPEND site_files ${file})
endforeach()
# Whatever else is found in the folder (a file the page no longer has) is removed.
add_custom_target(pelundo3_site ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${PELUNDO3_SITE_DIR} "-DKEEP=${site_files}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/prune_site.cmake
  DEPENDS ${site_copies} pelundo3-page
  VERBATIM)
