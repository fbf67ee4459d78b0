# The API reference, made by Doxygen from the comments in the runtime's public headers
# (the header sets of the modules, as installed), with docs/cheatsheet.md as its front page.
#   cmake --build <build dir> --target docs      -> <build dir>/docs/api/html/index.html
# With the tests on, the test api_reference builds it once more and fails on any warning;
# api_reference_filter checks the filter that hands the headers' comments to Doxygen.
# Without Doxygen or Python the target is left out, and the configure step says so; with
# the tests on, the check then fails and says what to install.
find_package(Doxygen QUIET)
find_package(Python3 QUIET COMPONENTS Interpreter)
if(NOT DOXYGEN_FOUND OR NOT Python3_Interpreter_FOUND)
  set(pinpanel_docs_missing "the API reference needs doxygen and python3: bash scripts/install-deps.sh")
  message(STATUS "API reference: left out (${pinpanel_docs_missing})")
  if(PINPANEL_BUILD_TESTS)
    add_test(NAME api_reference
      COMMAND sh -c "echo \"$1\" >&2; exit 1" sh "${pinpanel_docs_missing}")
  endif()
  return()
endif()

set(PINPANEL_DOCS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/cheatsheet.md)
set(PINPANEL_DOCS_HEADERS "")
foreach(module support graphics audio runtime board)
  string(APPEND PINPANEL_DOCS_HEADERS
    " $<JOIN:$<TARGET_PROPERTY:${module},HEADER_SET>, >")
endforeach()

# One Doxyfile for the target, one for the check; they differ in where they write and in
# whether a warning fails the run.
function(pinpanel_docs_doxyfile file output warn_as_error)
  set(PINPANEL_DOCS_OUTPUT ${output})
  set(PINPANEL_DOCS_WARN_AS_ERROR ${warn_as_error})
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${file}.in @ONLY)
  file(GENERATE OUTPUT ${file} INPUT ${file}.in)
endfunction()

pinpanel_docs_doxyfile(${CMAKE_BINARY_DIR}/docs/Doxyfile ${CMAKE_BINARY_DIR}/docs/api NO)
add_custom_target(docs
  COMMAND Doxygen::doxygen ${CMAKE_BINARY_DIR}/docs/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference: ${CMAKE_BINARY_DIR}/docs/api/html/index.html"
  VERBATIM)

if(PINPANEL_BUILD_TESTS)
  pinpanel_docs_doxyfile(${CMAKE_BINARY_DIR}/docs/Doxyfile.check
                         ${CMAKE_BINARY_DIR}/docs/api-check FAIL_ON_WARNINGS)
  add_test(NAME api_reference
    COMMAND Doxygen::doxygen ${CMAKE_BINARY_DIR}/docs/Doxyfile.check
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(api_reference PROPERTIES TIMEOUT 300)
  # What the input filter makes of each kind of header comment.
  add_test(NAME api_reference_filter
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/docs/doxygen_filter_test.py)
endif()
