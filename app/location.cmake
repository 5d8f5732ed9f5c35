# Choosing the database folder and handing it to DataLocator (the command
# side of the database location). Included from app/CMakeLists.txt.
add_library(velmora_location STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dblocation.h
  ${CMAKE_CURRENT_LIST_DIR}/dblocation.cpp
)
target_include_directories(velmora_location PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velmora_location PUBLIC velmora_ui Qt6::Core)
