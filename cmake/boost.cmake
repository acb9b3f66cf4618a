# Boost's smart pointers (header-only) as the target boost_headers.
#
# On the host Boost comes from the system's include folder. The Windows cross
# builds must not search the host's /usr/include: its C library headers would
# shadow mingw's. They get a folder of their own in the build tree that holds
# nothing but a link named boost to the host's Boost headers, added as a
# system include folder (so Boost's own code is not held to our warnings).
if(TARGET boost_headers)
  return()
endif()
add_library(boost_headers INTERFACE)
if(WIN32)
  set(boost_places ${CMAKE_SYSTEM_PREFIX_PATH})
  list(TRANSFORM boost_places APPEND /include)
  find_path(BOOST_HEADERS_ROOT boost/shared_ptr.hpp PATHS ${boost_places} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT BOOST_HEADERS_ROOT)
    message(FATAL_ERROR "Boost headers not found (Debian package libboost-dev)")
  endif()
  set(BOOST_ONLY_DIR ${CMAKE_BINARY_DIR}/boost-only)
  file(MAKE_DIRECTORY ${BOOST_ONLY_DIR})
  file(CREATE_LINK ${BOOST_HEADERS_ROOT}/boost ${BOOST_ONLY_DIR}/boost SYMBOLIC)
  target_include_directories(boost_headers SYSTEM INTERFACE ${BOOST_ONLY_DIR})
else()
  find_package(Boost 1.74 REQUIRED)
  target_link_libraries(boost_headers INTERFACE Boost::headers)
endif()
