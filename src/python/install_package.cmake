# Installs the package psk1207m where its Python finds it below the prefix
# (see CMakeLists.txt). Run by cmake --install, after the variables
# psk_python_files, psk_python_executable, psk_python_install_dir and
# psk_python_site_script were set.
set(folder "${psk_python_install_dir}")
if(folder STREQUAL "")
  execute_process(
    COMMAND "${psk_python_executable}" "${psk_python_site_script}" "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR folder STREQUAL "")
    message(FATAL_ERROR "cannot ask ${psk_python_executable} for its package folder below ${CMAKE_INSTALL_PREFIX}")
  endif()
endif()
if(NOT IS_ABSOLUTE "${folder}")
  set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
endif()
file(INSTALL DESTINATION "${folder}/psk1207m" TYPE FILE FILES ${psk_python_files})
