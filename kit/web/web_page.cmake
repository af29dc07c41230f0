# The game as a web page, included by the top-level CMakeLists.txt for BRAKKA_BACKEND=web:
# site/ holds the page, its program (.js and .wasm), its packed data files (.data and the .js
# that loads them), its sounds (sounds/, fetched once the game has started) and the favicon;
# brakka-vornathrix.html beside it holds all of that in one file that opens straight from disk.
set(BRAKKA_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(web_dir ${CMAKE_SOURCE_DIR}/kit/web)
# The page with the game's version in it.
set(page ${CMAKE_BINARY_DIR}/generated/index.html)
configure_file(${web_dir}/index.html ${page} @ONLY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The page calls the frame step once per refresh; its helpers reach the memory file system
# for the packed files and the kept high score. The game allocates as it loads and hardly ever
# after, so the small allocator serves it and takes 7 KB off the wasm. The program reads only
# what the start script and the data loader give it, decodes text with the browser's own
# decoder, and has no long jumps and no full-screen request of Emscripten's to defer.
set(web_link_options -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -sMALLOC=emmalloc
    "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
    "-sINCOMING_MODULE_JS_API=['instantiateWasm','preRun']" -sTEXTDECODER=2 -sSUPPORT_LONGJMP=0
    -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0)

# The page's scripts made smaller once written (minify_script.js, with Debian's terser).
find_program(BRAKKA_NODE node REQUIRED)
set(minify ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${BRAKKA_NODE}
    ${web_dir}/minify_script.js)

function(brakka_page_program target)
  add_executable(${target} app/main_web.cpp)
  target_link_libraries(${target} PRIVATE brakka_game kit_web brakka_resources)
  target_link_options(${target} PRIVATE ${web_link_options} ${ARGN})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web_dir}/minify_script.js)
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${minify} $<TARGET_FILE:${target}>)
endfunction()

# The site's program; its data files come in their own package, loaded by the page.
brakka_page_program(brakka)
set_target_properties(brakka PROPERTIES OUTPUT_NAME brakka-vornathrix
                      RUNTIME_OUTPUT_DIRECTORY ${BRAKKA_SITE_DIR})

# The page's sounds compressed (page_data.py), under the names the game loads; its other data
# files as they are. BRAKKA_PAGE_SOUNDS_DIR is where the sound tests find them. The site's data
# package holds all but the sounds, which the site keeps as files of their own in sounds/, for
# the page to fetch once the title shows; the single file holds them all.
set(page_data ${web_dir}/page_data.py)
set(BRAKKA_PAGE_SOUNDS_DIR ${CMAKE_BINARY_DIR}/page-sounds)
set(page_entries)
set(page_paths)
set(page_waves)
set(page_sounds)
set(site_entries)
set(site_paths)
set(site_sounds)
foreach(f ${BRAKKA_DATA_FILES})
  if(f MATCHES "^(.*)\\.wav$")
    set(packed ${BRAKKA_PAGE_SOUNDS_DIR}/${CMAKE_MATCH_1}.ogg)
    list(APPEND page_waves ${CMAKE_SOURCE_DIR}/data/${f})
    list(APPEND page_sounds ${packed})
    list(APPEND site_sounds ${BRAKKA_SITE_DIR}/sounds/${CMAKE_MATCH_1}.ogg)
  else()
    set(packed ${CMAKE_SOURCE_DIR}/data/${f})
    list(APPEND site_entries ${packed}@/${f})
    list(APPEND site_paths ${packed})
  endif()
  list(APPEND page_entries ${packed}@/${f})
  list(APPEND page_paths ${packed})
endforeach()
add_custom_command(OUTPUT ${page_sounds}
  COMMAND ${Python3_EXECUTABLE} ${page_data} sounds ${BRAKKA_PAGE_SOUNDS_DIR} ${page_waves}
  DEPENDS ${page_waves} ${page_data}
  COMMENT "Compressing the sounds for the page")
add_custom_target(page_sounds DEPENDS ${page_sounds})
add_custom_command(OUTPUT ${BRAKKA_SITE_DIR}/brakka-vornathrix.data ${BRAKKA_SITE_DIR}/brakka-vornathrix-data.js
  COMMAND ${Python3_EXECUTABLE} ${page_data} package
          --packager ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py --work ${BRAKKA_PAGE_SOUNDS_DIR}
          ${BRAKKA_SITE_DIR}/brakka-vornathrix.data ${BRAKKA_SITE_DIR}/brakka-vornathrix-data.js
          ${site_entries}
  COMMAND ${minify} ${BRAKKA_SITE_DIR}/brakka-vornathrix-data.js
  DEPENDS ${site_paths} ${page_data} ${web_dir}/minify_script.js
  COMMENT "Packing the data files for the page")
add_custom_command(OUTPUT ${site_sounds}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRAKKA_SITE_DIR}/sounds
  COMMAND ${CMAKE_COMMAND} -E copy ${page_sounds} ${BRAKKA_SITE_DIR}/sounds/
  DEPENDS ${page_sounds})
add_custom_command(OUTPUT ${BRAKKA_SITE_DIR}/index.html ${BRAKKA_SITE_DIR}/favicon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${page} ${BRAKKA_SITE_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/brakka.png ${BRAKKA_SITE_DIR}/favicon.png
  DEPENDS ${page} ${CMAKE_SOURCE_DIR}/data/brakka.png)
# The site's own start (fetching the files, the load failure message), its manifest for a home
# screen, and last the offline worker, which lists every other file with a version made from
# their bytes.
set(site_icons ${CMAKE_SOURCE_DIR}/data/icons/brakka-192.png ${CMAKE_SOURCE_DIR}/data/icons/brakka-512.png)
set(site_files ${BRAKKA_SITE_DIR}/brakka-vornathrix-start.js ${BRAKKA_SITE_DIR}/manifest.webmanifest
    ${BRAKKA_SITE_DIR}/icons/brakka-192.png ${BRAKKA_SITE_DIR}/icons/brakka-512.png)
add_custom_command(OUTPUT ${site_files}
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/site_start.js ${BRAKKA_SITE_DIR}/brakka-vornathrix-start.js
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/manifest.webmanifest ${BRAKKA_SITE_DIR}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRAKKA_SITE_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${site_icons} ${BRAKKA_SITE_DIR}/icons/
  DEPENDS ${web_dir}/site_start.js ${web_dir}/manifest.webmanifest ${site_icons})
# The world board's script, loaded when the Board is first opened (its worker keeps it then).
add_custom_command(OUTPUT ${BRAKKA_SITE_DIR}/board.js
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/board.js ${BRAKKA_SITE_DIR}/board.js
  COMMAND ${minify} ${BRAKKA_SITE_DIR}/board.js
  DEPENDS ${web_dir}/board.js ${web_dir}/minify_script.js)
list(APPEND site_files ${BRAKKA_SITE_DIR}/board.js)
add_custom_command(OUTPUT ${BRAKKA_SITE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${BRAKKA_SITE_DIR} -DTEMPLATE=${web_dir}/sw.js
          -P ${web_dir}/site_worker.cmake
  DEPENDS brakka ${BRAKKA_SITE_DIR}/brakka-vornathrix.data ${BRAKKA_SITE_DIR}/index.html
          ${BRAKKA_SITE_DIR}/favicon.png ${site_files} ${site_sounds} ${web_dir}/sw.js
          ${web_dir}/site_worker.cmake
  COMMENT "Listing the site's files for its offline worker")
add_custom_target(web_site ALL DEPENDS
  ${BRAKKA_SITE_DIR}/brakka-vornathrix.data ${BRAKKA_SITE_DIR}/index.html ${site_files}
  ${site_sounds} ${BRAKKA_SITE_DIR}/sw.js brakka)

# The single file: the wasm and the data files inside the program, the program inside the page.
set(embeds)
foreach(entry ${page_entries})
  list(APPEND embeds "SHELL:--embed-file ${entry}")
endforeach()
brakka_page_program(brakka-single -sSINGLE_FILE=1 ${embeds})
set_target_properties(brakka-single PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/single
                      LINK_DEPENDS "${page_paths}")
add_dependencies(brakka-single page_sounds)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/brakka-vornathrix.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DPROGRAM=$<TARGET_FILE:brakka-single>
          -DOUTPUT=${CMAKE_BINARY_DIR}/brakka-vornathrix.html -P ${web_dir}/single_page.cmake
  DEPENDS brakka-single ${page} ${web_dir}/single_page.cmake)
add_custom_target(web_single_page ALL DEPENDS ${CMAKE_BINARY_DIR}/brakka-vornathrix.html)
