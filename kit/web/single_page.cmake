# Makes the single-file page: PAGE with its game scripts replaced by PROGRAM inline (a program
# linked with its wasm and data files inside) after the Module record it starts from, no favicon file to fetch, as the game sets its
# icon itself, and none of the site's own parts (manifest, offline worker).
# cmake -DPAGE=... -DPROGRAM=... -DOUTPUT=... -P single_page.cmake
file(READ ${PAGE} page)
file(READ ${PROGRAM} program)
# A closing script tag inside the program would end the inline script early.
string(REPLACE "</script" "<\\/script" program "${program}")
string(FIND "${page}" "<!-- game scripts -->" from)
string(FIND "${page}" "<!-- end of game scripts -->" to)
if(from EQUAL -1 OR to EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no game scripts block")
endif()
string(SUBSTRING "${page}" 0 ${from} head)
string(SUBSTRING "${page}" ${to} -1 tail)
string(REGEX REPLACE "<link rel=\"icon\"[^>]*>\n" "" head "${head}")
# Nor a manifest or home-screen tags: a page from disk cannot be installed.
string(REGEX REPLACE "<!-- site only[^\n]*\n.*<!-- end of site only -->\n" "" head "${head}")
file(WRITE ${OUTPUT} "${head}<script>\nvar Module = {canvas: document.getElementById('canvas')};\n"
     "${program}\n</script>\n${tail}")
