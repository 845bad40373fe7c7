# What `cmake --install` puts where (GNUInstallDirs, relative to the prefix):
#   include/zentar/        zentar.h, machine.h and zentar_version.h
#   lib/                   libzentar.a (the library with the stand-in PC and its frontends, in
#                          one archive: the layers' objects all go into it)
#   lib/cmake/zentar/      the package for find_package(zentar CONFIG): zentar::zentar, zentar::sprmake
#   lib/pkgconfig/         zentar.pc
#   bin/                   sprmake, the launchers zentar-introdemo and zentar-scrolldemo, and
#                          zentar-webpage
#   libexec/zentar/        the demo programs themselves
#   share/zentar/          the demos' pictures, template/: a game to start from, web/: what
#                          bin/zentar-webpage (web/page.sh) compiles a game's web page with,
#                          and dos-kit/: what zentar-dosgame (bin) links a DOS game with, when
#                          it was made
# The demos open their pictures by plain name from the directory they run in, so a launcher
# runs each one inside share/zentar.
include(CMakePackageConfigHelpers)

set(ZENTAR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zentar)
set(ZENTAR_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zentar)
set(ZENTAR_INSTALL_DEMO_DIR ${CMAKE_INSTALL_LIBEXECDIR}/zentar)

install(TARGETS zentar EXPORT zentarTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/zentar.h ${PROJECT_SOURCE_DIR}/lib/machine.h
              ${PROJECT_BINARY_DIR}/include/zentar_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentar)
if(TARGET sprmake)
  install(TARGETS sprmake EXPORT zentarTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Where a launcher in bin finds a directory: beside itself where both are relative to the
# prefix (so the installed tree can be moved or installed with --prefix), else absolute.
function(zentar_launcher_path to out)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${to}")
    cmake_path(ABSOLUTE_PATH to BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE path)
  else()
    file(RELATIVE_PATH path "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${to}")
    set(path "$here/${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The demos, their data and their launchers.
set(ZENTAR_DATA_NAMES backt.pcx 32.spr test.spr tm.pcx sc.pcx plane.pcx text.pcx)
if(TARGET zentar_data)
  list(TRANSFORM ZENTAR_DATA_NAMES PREPEND ${ZENTAR_DATA_DIR}/ OUTPUT_VARIABLE data_files)
  install(FILES ${data_files} DESTINATION ${ZENTAR_INSTALL_DATA_DIR})
endif()
zentar_launcher_path(${ZENTAR_INSTALL_DEMO_DIR} ZENTAR_LAUNCH_DEMOS)
zentar_launcher_path(${ZENTAR_INSTALL_DATA_DIR} ZENTAR_LAUNCH_DATA)
foreach(demo introdemo scrolldemo)
  if(TARGET ${demo} AND TARGET zentar_data)
    install(TARGETS ${demo} RUNTIME DESTINATION ${ZENTAR_INSTALL_DEMO_DIR})
    set(ZENTAR_DEMO ${demo})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.in
                   ${PROJECT_BINARY_DIR}/launchers/zentar-${demo} @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/zentar-${demo}
            DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Pages for the browser (web/page.sh as bin/zentar-webpage): the sources it compiles with
# emscripten, in share/zentar/web laid out as in the kit's tree.
set(ZENTAR_INSTALL_WEB_DIR ${ZENTAR_INSTALL_DATA_DIR}/web)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lib/ DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/lib
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pc/ DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/pc
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
# The browser build is this project's own CMakeLists.txt configured through emscripten, which
# builds only lib/ and pc/ there (every other directory it names is the host's, or optional).
install(FILES ${PROJECT_SOURCE_DIR}/CMakeLists.txt DESTINATION ${ZENTAR_INSTALL_WEB_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/cmake/ DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/cmake)
install(FILES ${PROJECT_SOURCE_DIR}/web/page-html.js DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/web)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/web/page.sh DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/web)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/web/shell/ DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/web/shell
        PATTERN "index.html" EXCLUDE)
file(WRITE ${PROJECT_BINARY_DIR}/web-installed-version "${PROJECT_VERSION}\n")
install(FILES ${PROJECT_BINARY_DIR}/web-installed-version DESTINATION ${ZENTAR_INSTALL_WEB_DIR}/web
        RENAME installed-version)
zentar_launcher_path(${ZENTAR_INSTALL_WEB_DIR} ZENTAR_LAUNCH_WEB)
configure_file(${PROJECT_SOURCE_DIR}/cmake/webpage-launcher.in
               ${PROJECT_BINARY_DIR}/launchers/zentar-webpage @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/zentar-webpage DESTINATION ${CMAKE_INSTALL_BINDIR})
# A game of your own as a DOS program: zentar-dosgame (dos/dosgame.sh), and the DOS pieces it
# links with, if the target zentar_dos_kit made them before the install.
zentar_launcher_path(${ZENTAR_INSTALL_DATA_DIR}/dos-kit ZENTAR_DOSGAME_KIT)
configure_file(${PROJECT_SOURCE_DIR}/dos/dosgame.sh ${PROJECT_BINARY_DIR}/launchers/zentar-dosgame
               @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/zentar-dosgame DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/dos-kit/ DESTINATION ${ZENTAR_INSTALL_DATA_DIR}/dos-kit
        USE_SOURCE_PERMISSIONS OPTIONAL)

# The game template, to copy and start from.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/template/
        DESTINATION ${ZENTAR_INSTALL_DATA_DIR}/template)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/CHANGELOG DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links lead into docs/, installed beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The static library's link interface names the packages it was built with (PNG, and SDL2 and
# X11 with the window) as $<LINK_ONLY:...>: the package config finds each of them before it
# defines zentar::zentar, and zentar.pc requires them for a static link.
set(ZENTAR_FIND_DEPENDENCIES "")
set(ZENTAR_PC_REQUIRES_PRIVATE "")
set(ZENTAR_PC_LIBS_PRIVATE "")
get_target_property(zentar_links zentar LINK_LIBRARIES)
foreach(link IN LISTS zentar_links)
  if(link STREQUAL "PNG::PNG")
    string(APPEND ZENTAR_FIND_DEPENDENCIES "find_dependency(PNG)\n")
    list(APPEND ZENTAR_PC_REQUIRES_PRIVATE libpng)
  elseif(link STREQUAL "SDL2::SDL2")
    string(APPEND ZENTAR_FIND_DEPENDENCIES "find_dependency(SDL2 CONFIG)\n")
    list(APPEND ZENTAR_PC_REQUIRES_PRIVATE sdl2)
  elseif(link STREQUAL "X11::X11")
    string(APPEND ZENTAR_FIND_DEPENDENCIES "find_dependency(X11)\n")
    list(APPEND ZENTAR_PC_REQUIRES_PRIVATE x11)
  elseif(link MATCHES "::")
    message(FATAL_ERROR "zentar links ${link}: say in cmake/install.cmake how users find it")
  elseif(NOT link MATCHES "^-")
    list(APPEND ZENTAR_PC_LIBS_PRIVATE "-l${link}")
  else()
    list(APPEND ZENTAR_PC_LIBS_PRIVATE "${link}")
  endif()
endforeach()
list(JOIN ZENTAR_PC_REQUIRES_PRIVATE " " ZENTAR_PC_REQUIRES_PRIVATE)
list(JOIN ZENTAR_PC_LIBS_PRIVATE " " ZENTAR_PC_LIBS_PRIVATE)
set(ZENTAR_PC_PRIVATE "")
if(ZENTAR_PC_REQUIRES_PRIVATE)
  string(APPEND ZENTAR_PC_PRIVATE "Requires.private: ${ZENTAR_PC_REQUIRES_PRIVATE}\n")
endif()
if(ZENTAR_PC_LIBS_PRIVATE)
  string(APPEND ZENTAR_PC_PRIVATE "Libs.private: ${ZENTAR_PC_LIBS_PRIVATE}\n")
endif()

install(EXPORT zentarTargets NAMESPACE zentar:: DESTINATION ${ZENTAR_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zentarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/zentarConfig.cmake
  INSTALL_DESTINATION ${ZENTAR_CMAKE_DIR}
  PATH_VARS ZENTAR_INSTALL_DATA_DIR)
# From 1.0 on the version number says what changed: a game asking for 1.1 takes any 1.x from
# 1.1 on, never 2.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/zentarConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/zentarConfig.cmake
              ${PROJECT_BINARY_DIR}/package/zentarConfigVersion.cmake
        DESTINATION ${ZENTAR_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place (${pcfiledir}), so it stays right
# after `cmake --install --prefix` or a move of the installed tree.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZENTAR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH rel "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  set(ZENTAR_PC_PREFIX "\${pcfiledir}/${rel}")
endif()
foreach(kind LIBDIR INCLUDEDIR BINDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(ZENTAR_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(ZENTAR_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zentar.pc.in ${PROJECT_BINARY_DIR}/package/zentar.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/zentar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
