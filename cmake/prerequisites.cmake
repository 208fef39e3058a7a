# Finds the libraries and headers the build needs. When any is missing, stops before anything is
# configured with one message that names every missing piece and the packages that bring it.

set(SORN_MISSING "")

# Adds one missing piece, with its Debian and Fedora packages, to the message.
function(sorn_note_missing what debian fedora)
  set(SORN_MISSING "${SORN_MISSING}\n  - ${what}: ${debian} on Debian and Ubuntu, ${fedora} on Fedora"
      PARENT_SCOPE)
endfunction()

find_package(absl QUIET)
if(NOT absl_FOUND)
  sorn_note_missing("Abseil" "libabsl-dev" "abseil-cpp-devel")
endif()

find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  sorn_note_missing("zlib" "zlib1g-dev" "zlib-devel")
endif()

find_package(Threads REQUIRED)

if(SORN_BUILD_EXTENSION)
  find_package(Python 3.10 QUIET COMPONENTS Interpreter Development.Module
               OPTIONAL_COMPONENTS Development.SABIModule)
  if(NOT Python_Development.Module_FOUND)
    sorn_note_missing("the Python headers (3.10 or later)" "python3-dev" "python3-devel")
  endif()
endif()

# The C++ tests alone need these: the module is built without them.
if(SORN_BUILD_TESTS)
  list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
  # A cross build links RE2 statically, with the Abseil libraries that its own package file names.
  if(CMAKE_CROSSCOMPILING)
    find_package(re2 CONFIG QUIET)
  endif()
  if(TARGET re2::re2)
    add_library(RE2::RE2 ALIAS re2::re2)
    set(RE2_FOUND TRUE)
  else()
    find_package(RE2 QUIET)
  endif()
  if(NOT RE2_FOUND)
    sorn_note_missing("RE2, for the C++ tests" "libre2-dev" "re2-devel")
  endif()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    sorn_note_missing("GoogleTest, for the C++ tests" "libgtest-dev" "gtest-devel")
  endif()
endif()

if(SORN_MISSING)
  message(FATAL_ERROR "sorn_tokenizer cannot be built: these are missing.${SORN_MISSING}\n"
                      "Install them and build again.")
endif()
