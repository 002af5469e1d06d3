# Every third-party library comes from Debian (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(CURL REQUIRED)
find_package(Freetype REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(LWS REQUIRED IMPORTED_TARGET libwebsockets)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(GLX REQUIRED IMPORTED_TARGET glx)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)

# tolua++ and lua-cjson are built for Lua 5.1 and take their Lua functions
# from LuaJIT, whose headers must come first on the include path. lua-cjson's
# shared build names no Lua library of its own (its archive is not
# position-independent, so the shared engine cannot take it in).
find_library(TOLUA_LIBRARY NAMES libtolua++5.1.a REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)
find_library(LUA_CJSON_SHARED_LIBRARY NAMES liblua5.1-cjson.so REQUIRED)
find_library(CHIPMUNK_LIBRARY NAMES chipmunk REQUIRED)
find_library(TINYOBJ_LIBRARY NAMES tinyobjloader REQUIRED)
find_library(RECAST_LIBRARY NAMES Recast REQUIRED)
find_library(DETOUR_LIBRARY NAMES Detour REQUIRED)
find_library(DETOUR_CROWD_LIBRARY NAMES DetourCrowd REQUIRED)
find_library(DETOUR_TILECACHE_LIBRARY NAMES DetourTileCache REQUIRED)
find_library(RECAST_DEBUGUTILS_LIBRARY NAMES DebugUtils REQUIRED)

# One interface target carries every dependency, so subsystem folders only
# link ge_deps and never repeat the list.
add_library(ge_deps INTERFACE)
target_link_libraries(ge_deps INTERFACE
  ${TOLUA_LIBRARY} ${LUA_CJSON_SHARED_LIBRARY} PkgConfig::LUAJIT
  PkgConfig::JSONCPP PkgConfig::TINYXML2 PkgConfig::MINIZIP
  ZLIB::ZLIB PNG::PNG JPEG::JPEG TIFF::TIFF PkgConfig::WEBP
  Freetype::Freetype PkgConfig::FONTCONFIG
  PkgConfig::LWS CURL::libcurl
  PkgConfig::EGL PkgConfig::GLES2 PkgConfig::GLX PkgConfig::OPENAL
  PkgConfig::XXHASH PkgConfig::SPEEX PkgConfig::SPEEXDSP
  PkgConfig::BULLET PkgConfig::POLYCLIPPING PkgConfig::X11 PkgConfig::XEXT PkgConfig::SNDFILE
  PkgConfig::LIBCRYPTO
  ${CHIPMUNK_LIBRARY} ${TINYOBJ_LIBRARY}
  ${RECAST_DEBUGUTILS_LIBRARY} ${DETOUR_TILECACHE_LIBRARY} ${DETOUR_CROWD_LIBRARY} ${DETOUR_LIBRARY} ${RECAST_LIBRARY}
  Threads::Threads ${CMAKE_DL_LIBS})
