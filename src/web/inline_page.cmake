# Makes the single page: psk1207m.html from page/ with the style, the
# module and the page's scripts put in where the markup names them.
#
#   cmake -DPAGE_DIR=DIR -DMODULE=FILE.js -DVERSION=X.Y.Z -DOUTPUT=FILE.html -P inline_page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE_DIR}/psk1207m.html page)
file(READ ${PAGE_DIR}/page.css style)
file(READ ${MODULE} module)
file(READ ${PAGE_DIR}/page.js script)
file(READ ${PAGE_DIR}/worker.js worker)
foreach(part IN ITEMS module script worker)
  # A script ends at the first "</script" in it, whatever follows.
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the ${part} script holds </script and cannot be inlined")
  endif()
endforeach()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "/*@STYLE@*/" "${style}" page "${page}")
string(REPLACE "/*@MODULE@*/" "${module}" page "${page}")
string(REPLACE "/*@WORKER@*/" "${worker}" page "${page}")
string(REPLACE "/*@SCRIPT@*/" "${script}" page "${page}")
file(WRITE ${OUTPUT}.new "${page}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
