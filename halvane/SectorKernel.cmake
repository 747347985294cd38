# The fast per-sector geometry, a static library of its own so that the plugin,
# its tests and its benchmarks link the same code. Included from every folder
# that needs it; the first include defines the target.
add_library(halvane-kernel STATIC ${CMAKE_CURRENT_LIST_DIR}/SectorKernel.cpp)
target_include_directories(halvane-kernel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
velmora_warnings(halvane-kernel)
