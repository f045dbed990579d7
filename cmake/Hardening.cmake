# Compiles and links with the hardening that Debian's dpkg-buildflags gives (FORTIFY, stack
# protector, RELRO and BINDNOW, PIE), so that the packaged programs carry it. Left out of the
# sanitizer and fuzzing builds, whose instrumentation they would disturb.
option(VANTROPE_HARDENING "Compile and link with the hardening flags of dpkg-buildflags" ON)
set(VANTROPE_HARDENED OFF)

if(VANTROPE_HARDENING AND NOT VANTROPE_ASAN AND NOT VANTROPE_TSAN AND NOT VANTROPE_FUZZ)
  set(VANTROPE_HARDENED ON)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()

  if(DPKG_BUILDFLAGS)
    set(hardening_flags)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      set(hardening_${kind} ${flags})
    endforeach()
  else()
    # The same flags where dpkg is missing.
    set(hardening_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(hardening_CXXFLAGS -fstack-protector-strong -fstack-clash-protection -fcf-protection
                           -Wformat -Werror=format-security)
    set(hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()

  # Only the hardening: optimisation and debug information stay the build type's.
  foreach(flag IN LISTS hardening_CPPFLAGS hardening_CXXFLAGS)
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      # Fortified functions need optimisation.
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    elseif(flag MATCHES "^-(fstack-protector|fstack-clash-protection|fcf-protection|Wformat|Werror=format-security)")
      add_compile_options(${flag})
    endif()
  endforeach()
  foreach(flag IN LISTS hardening_LDFLAGS)
    if(flag MATCHES "^-Wl,-z,(relro|now)$")
      add_link_options(${flag})
    endif()
  endforeach()
endif()
