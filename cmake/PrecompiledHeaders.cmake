# Precompiled headers. Three quarters of a translation unit's compile time went into
# parsing the standard library's and Qt's headers, the same ones in almost every file.
# Each kind of target shares one precompiled set of them: the libraries and programs
# (Qt Core and the standard library), the unit tests (the same plus GoogleTest) and the
# windowed console with its tests (plus Qt Widgets, which nothing else may see).
#
# A precompiled header only serves compiles with the options it was made with, and clang
# refuses one made with a macro the compile lacks. So each set is made once, in a small
# target of its own that links only what every user of the set links (wharfside_pch_*),
# and the users take it from there (REUSE_FROM); the macros they add on top (QT_NETWORK_LIB,
# a target's own) appear in none of the precompiled headers.
#
# Include this file before the first target (it sets up ccache for the headers), and call
# wharfside_precompile_headers() after the last add_subdirectory: it gives every target
# defined so far that links Qt the set of its kind, so new targets get one without a line
# of their own.
# Off by default: on a cold build of the server they saved 29 % of user time but added 61 %
# of system time (every compile maps a header image of about 180 MB), 12 % of CPU in all,
# and gcc 12 then reports a false -Warray-bounds in one file.
option(WHARFSIDE_PCH "Compile with precompiled headers" OFF)

# ccache caches compiles that use a precompiled header only when told that the header's
# macros and __TIME__ may be ignored, and gcc must leave a mark of the header in the
# preprocessed text ccache hashes; clang must not record the headers' times, or a cached
# header fails its users in a new build tree.
if(WHARFSIDE_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 wharfside_ccache)
  execute_process(COMMAND ${wharfside_ccache} --get-config sloppiness
    OUTPUT_VARIABLE wharfside_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE " " "" wharfside_sloppiness "${wharfside_sloppiness}")
  string(REPLACE "," ";" wharfside_sloppiness "${wharfside_sloppiness}")
  list(APPEND wharfside_sloppiness pch_defines time_macros)
  list(REMOVE_DUPLICATES wharfside_sloppiness)
  list(JOIN wharfside_sloppiness "," wharfside_sloppiness)
  # A normal variable: it starts every target's launcher, and the cache keeps the plain one.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=${wharfside_sloppiness}
    ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endif()

set(wharfside_pch_core_headers
  <algorithm> <array> <atomic> <chrono> <deque> <functional> <limits> <map> <memory> <mutex>
  <optional> <string> <unordered_map> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QObject> <QString> <QStringList> <QTextStream> <QThread>
  <QTimer> <QVariant>)
set(wharfside_pch_test_headers ${wharfside_pch_core_headers} <QTemporaryDir> <gtest/gtest.h>)
set(wharfside_pch_widgets_headers ${wharfside_pch_core_headers} <QTemporaryDir>
  <QApplication> <QCheckBox> <QDialog> <QDialogButtonBox> <QGroupBox> <QHBoxLayout>
  <QHeaderView> <QLabel> <QLineEdit> <QMdiSubWindow> <QMenu> <QPushButton> <QTabWidget>
  <QTreeView> <QVBoxLayout> <QWidget>)

# wharfside_linked_closure(TARGET OUT): every library TARGET links, directly or through the
# public links of others (a link-only dependency adds no macros or headers). Imported names
# count even where their package was found in another folder and is not a target here.
function(wharfside_linked_closure target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen)
  while(pending)
    list(POP_FRONT pending library)
    if(NOT library OR library MATCHES "^\\$<" OR library IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${library})
    if(TARGET ${library})
      get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND pending ${interface})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# wharfside_pch_kind(TARGET OUT): core, test or widgets; empty for a target that takes none
# (no Qt, or compile options of its own that a shared header does not match).
function(wharfside_pch_kind target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  # Options beyond the project's own (add_compile_options here) would not match the header.
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_property(project_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  if(imported OR NOT "${options}" STREQUAL "${project_options}" OR visibility
      OR target MATCHES "^wharfside_pch_")
    return()
  endif()
  wharfside_linked_closure(${target} closure)
  if(NOT "Qt6::Core" IN_LIST closure)
    return()
  elseif("Qt6::Widgets" IN_LIST closure)
    set(${out} widgets PARENT_SCOPE)
  elseif(closure MATCHES "GTest::")
    set(${out} test PARENT_SCOPE)
  else()
    set(${out} core PARENT_SCOPE)
  endif()
endfunction()

# wharfside_targets_in(DIR OUT): the targets defined in DIR and the folders below it.
function(wharfside_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    wharfside_targets_in(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(wharfside_precompile_headers)
  if(NOT WHARFSIDE_PCH)
    return()
  endif()
  wharfside_targets_in(${PROJECT_SOURCE_DIR} targets)
  set(made)
  foreach(target IN LISTS targets)
    wharfside_pch_kind(${target} kind)
    if(NOT kind)
      continue()
    endif()
    if(NOT kind IN_LIST made)
      wharfside_add_pch_target(${kind})
      list(APPEND made ${kind})
    endif()
    message(DEBUG "${target}: precompiled headers of kind ${kind}")
    target_precompile_headers(${target} REUSE_FROM wharfside_pch_${kind})
  endforeach()
endfunction()

# wharfside_add_pch_target(KIND): the target that makes KIND's precompiled header. Its one
# source is empty; it links the least that every user of the set links.
function(wharfside_add_pch_target kind)
  set(source ${PROJECT_BINARY_DIR}/wharfside_pch_${kind}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(wharfside_pch_${kind} STATIC ${source})
  set_target_properties(wharfside_pch_${kind} PROPERTIES AUTOMOC OFF)
  if(kind STREQUAL "widgets")
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    target_link_libraries(wharfside_pch_${kind} PRIVATE Qt6::Widgets)
  elseif(kind STREQUAL "test")
    find_package(GTest REQUIRED)
    target_link_libraries(wharfside_pch_${kind} PRIVATE Qt6::Core GTest::gtest)
  else()
    target_link_libraries(wharfside_pch_${kind} PRIVATE Qt6::Core)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(wharfside_pch_${kind} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  target_precompile_headers(wharfside_pch_${kind} PRIVATE ${wharfside_pch_${kind}_headers})
endfunction()
