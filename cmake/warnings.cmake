# Link this privately into every target that is built from our own sources.
add_library(karvelon_warnings INTERFACE)

if(MSVC)
    target_compile_options(karvelon_warnings INTERFACE /W4 $<$<BOOL:${KARVELON_WERROR}>:/WX>)
else()
    target_compile_options(karvelon_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wno-sign-conversion -Wold-style-cast
        -Woverloaded-virtual -Wimplicit-fallthrough -Wno-missing-field-initializers
        $<$<BOOL:${KARVELON_WERROR}>:-Werror>)
endif()

# GCC 12 sees overlapping copies in plain std::string concatenation (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(karvelon_warnings INTERFACE -Wno-restrict)
endif()
