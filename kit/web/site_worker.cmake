# Writes the site's offline worker: TEMPLATE with the list of every file in SITE (the board's
# script apart, kept once asked for) and a version made from their names and bytes, so that any
# change to any file is a new build to the players' browsers, and the same files give the same
# worker.
# cmake -DSITE=... -DTEMPLATE=... -P site_worker.cmake  (writes SITE/sw.js)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM found sw.js)
list(SORT found)
set(sums "")
set(names "")
set(lazy "")
foreach(f ${found})
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
  # The board's script is kept once the page first asks for it, not fetched with the game.
  if(f STREQUAL "board.js")
    set(lazy "'${f}'")
    continue()
  endif()
  if(names)
    string(APPEND names ", ")
  endif()
  string(APPEND names "'${f}'")
endforeach()
set(SITE_LAZY_FILES "${lazy}")
string(SHA256 digest "${sums}")
string(SUBSTRING "${digest}" 0 16 SITE_VERSION)
set(SITE_FILES "${names}")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
