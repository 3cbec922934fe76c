# Makes the single page: psk1207m.html from page/ with the style, the
# module's script, its packed WebAssembly (pack_wasm.py's base64) and the
# page's scripts put in where the markup names them, and
# the page's Content-Security-Policy naming that style and those scripts
# by their hashes.
#
#   cmake -DPAGE_DIR=DIR -DMODULE=FILE.js -DWASM=FILE.b64 -DVERSION=X.Y.Z -DOUTPUT=FILE.html
#         -DTERSER=PROGRAM -P inline_page.cmake
cmake_minimum_required(VERSION 3.25)

# The hash of `text` as a Content-Security-Policy names it:
# 'sha256-BASE64'.
function(policy_hash text out)
  string(SHA256 hex "${text}")
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(base64 "")
  # Three bytes (six hex digits) at a time make four characters; a short
  # last group is filled with zero bits and its missing characters with =.
  foreach(at RANGE 0 ${length} 6)
    if(at EQUAL length)
      break()
    endif()
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" digits)
    if(digits EQUAL 2)
      string(APPEND group "0000")
    elseif(digits EQUAL 4)
      string(APPEND group "00")
    endif()
    math(EXPR value "0x${group}")
    # One, two or three bytes make two, three or four characters.
    math(EXPR characters "${digits} / 2 + 1")
    foreach(shift IN ITEMS 18 12 6 0)
      if(characters GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 character)
        string(APPEND base64 "${character}")
        math(EXPR characters "${characters} - 1")
      else()
        string(APPEND base64 "=")
      endif()
    endforeach()
  endforeach()
  set(${out} "'sha256-${base64}'" PARENT_SCOPE)
endfunction()

file(READ ${PAGE_DIR}/psk1207m.html page)
# The page's features each have a script and maybe a style of their own
# beside page.js and page.css (one file a feature, so that the page's own
# files change only in small hooks): the style follows page.css, the
# scripts come before page.js in its element, in the order of their names,
# and register themselves for page.js to start (self.pskFeatures).
file(READ ${PAGE_DIR}/page.css style)
file(GLOB feature_styles ${PAGE_DIR}/*.css)
list(REMOVE_ITEM feature_styles ${PAGE_DIR}/page.css)
list(SORT feature_styles)
foreach(file IN LISTS feature_styles)
  file(READ ${file} feature)
  string(APPEND style "${feature}")
endforeach()
file(READ ${MODULE} module)
file(READ ${WASM} wasm)
file(GLOB feature_scripts ${PAGE_DIR}/*.js)
# A feature's part of the error count's worker, NAME_worker.js, follows
# worker.js in the worker's script.
file(GLOB feature_workers ${PAGE_DIR}/*_worker.js)
list(REMOVE_ITEM feature_scripts ${PAGE_DIR}/page.js ${PAGE_DIR}/worker.js ${PAGE_DIR}/module_loader.js
     ${feature_workers})
list(SORT feature_scripts)
list(SORT feature_workers)
set(script "")
foreach(file IN LISTS feature_scripts)
  file(READ ${file} feature)
  string(APPEND script "${feature}")
endforeach()
file(READ ${PAGE_DIR}/page.js page_script)
string(APPEND script "${page_script}")
file(READ ${PAGE_DIR}/worker.js worker)
foreach(file IN LISTS feature_workers)
  file(READ ${file} feature)
  string(APPEND worker "${feature}")
endforeach()
# The guided experiments go into experiments.js, without the checks of
# each, which only the tests read.
file(READ ${PAGE_DIR}/experiments.json experiments)
string(JSON count LENGTH "${experiments}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON experiments REMOVE "${experiments}" ${index} checks)
endforeach()
string(REPLACE "/*@EXPERIMENTS@*/" "${experiments}" script "${script}")
# The page is downloaded whole: its own scripts and style go in without
# their lines' indentation, and the scripts without their lines of comment
# ("//" first on the line) and blank lines, a fifth of their bytes. No
# string of theirs spans lines, so that their text stays as written.
foreach(part IN ITEMS script worker style)
  string(REGEX REPLACE "\n[ \t]+" "\n" ${part} "\n${${part}}")
  if(NOT part STREQUAL "style")
    string(REGEX REPLACE "\n//[^\n]*" "" ${part} "${${part}}")
  endif()
  string(REGEX REPLACE "\n\n+" "\n" ${part} "${${part}}")
  string(REGEX REPLACE "^\n" "" ${part} "${${part}}")
endforeach()
# Then the scripts are minified. Debian's terser finds its own modules
# under /usr/share/nodejs, which a node of another build may not search.
foreach(part IN ITEMS script worker)
  file(WRITE ${OUTPUT}.${part}.js "${${part}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                          ${TERSER} ${OUTPUT}.${part}.js --compress --mangle
                          --output ${OUTPUT}.${part}.min.js
                  RESULT_VARIABLE minified ERROR_VARIABLE why)
  if(NOT minified EQUAL 0)
    message(FATAL_ERROR "terser could not minify the page's ${part}: ${why}")
  endif()
  file(READ ${OUTPUT}.${part}.min.js ${part})
  string(REGEX REPLACE "\n$" "" ${part} "${${part}}")
  file(REMOVE ${OUTPUT}.${part}.js ${OUTPUT}.${part}.min.js)
endforeach()
foreach(part IN ITEMS module script worker)
  # A script ends at the first "</script" in it, whatever follows.
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the ${part} script holds </script and cannot be inlined")
  endif()
endforeach()
foreach(part IN ITEMS module script style)
  # The browser hashes the text after turning every CR into LF, so a CR
  # would make a hash that no longer matches.
  string(FIND "${${part}}" "\r" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the ${part} holds a carriage return, which the page's policy cannot hash")
  endif()
endforeach()
# The worker's text is no script of the page (text/plain): the worker is
# made from it as a blob, which the policy's worker-src allows. Nor is the
# WebAssembly's base64, whose alphabet holds no "<".
policy_hash("${module}" module_hash)
policy_hash("${script}" script_hash)
policy_hash("${style}" style_hash)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@SCRIPT_HASHES@" "${module_hash} ${script_hash}" page "${page}")
string(REPLACE "@STYLE_HASH@" "${style_hash}" page "${page}")
string(REPLACE "/*@STYLE@*/" "${style}" page "${page}")
string(REPLACE "/*@MODULE@*/" "${module}" page "${page}")
string(REPLACE "/*@WASM@*/" "${wasm}" page "${page}")
string(REPLACE "/*@WORKER@*/" "${worker}" page "${page}")
string(REPLACE "/*@SCRIPT@*/" "${script}" page "${page}")
file(WRITE ${OUTPUT}.new "${page}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
