# The hardening a program that reads untrusted files should have, for builds
# outside Debian's packaging (which passes the same flags through
# dpkg-buildflags with build type None): fortified libc calls, stack
# protector and stack-clash checks, control-flow protection where the target
# has it, a position-independent executable and a read-only relocation table
# bound at start. Applied to the optimised build types (FORTIFY needs
# optimisation), not with the sanitizers, whose own checks it would blur.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(PXA_HARDENED OFF)

if(NOT PXA_SANITIZE AND NOT PXA_FUZZ AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    check_pie_supported(LANGUAGES CXX C)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    # -U first: a compiler that defines its own level would warn about a redefinition.
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "PXA_HAS${flag}" has)
        check_cxx_compiler_flag(${flag} ${has})
        if(${has})
            add_compile_options(${flag})
        endif()
    endforeach()
    add_link_options(-Wl,-z,relro,-z,now)
    set(PXA_HARDENED ON)
endif()
