# What a Windows program tells about itself: a version resource (Explorer's Properties, PowerShell's
# VersionInfo), an application manifest, and a PE header that names the oldest Windows it starts on.
# All of it from the project's one version, its home page and LICENSE.
#   tvc_windows_program(TARGET DESCRIPTION)

# The programs import functions that Windows Vista brought (GetFileInformationByHandleEx,
# GetTickCount64), so Vista, Windows 6.0, is the oldest they start on; older Windows refuses a
# program whose header asks for a later one, instead of failing on a missing import.
set(TVC_WINDOWS_MAJOR_VERSION 6)
set(TVC_WINDOWS_MINOR_VERSION 0)

set(TVC_PRODUCT_NAME "sorbek and ravnik")
set(TVC_PRODUCT_ID "sorbek-ravnik")

# The version with four parts, as resources and manifests spell it.
set(tvc_version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
                      ${PROJECT_VERSION_TWEAK})
list(TRANSFORM tvc_version_parts REPLACE "^$" "0")
list(LENGTH tvc_version_parts tvc_version_count)
while(tvc_version_count LESS 4)
  list(APPEND tvc_version_parts 0)
  list(LENGTH tvc_version_parts tvc_version_count)
endwhile()
list(JOIN tvc_version_parts "," TVC_VERSION_COMMAS)
list(JOIN tvc_version_parts "." TVC_VERSION_DOTS)

# The holder and the licence, as LICENSE names them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tvc_licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT tvc_licence MATCHES "^([^\n]+)\n\nCopyright \\(c\\) ([0-9, -]+) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE: no licence name followed by a \"Copyright (c) YEAR HOLDER\" line")
endif()
set(TVC_COPYRIGHT_HOLDER "${CMAKE_MATCH_3}")
set(TVC_LEGAL_COPYRIGHT "Copyright (c) ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}. ${CMAKE_MATCH_1}.")

function(tvc_windows_program target description)
  set(TVC_PROGRAM ${target})
  set(TVC_PROGRAM_DESCRIPTION "${description}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_identity)
  set(manifest ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${manifest} @ONLY)
  if(MSVC)
    # The linker embeds the manifest given as a source, merged with its own, which then asks
    # for nothing more.
    set(TVC_MANIFEST_RESOURCE "")
    target_sources(${target} PRIVATE ${manifest})
    target_link_options(${target} PRIVATE /MANIFESTUAC:NO)
  else()
    set(TVC_MANIFEST_RESOURCE "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # The resource compiler reads the manifest, which no scan of the .rc finds.
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${manifest})

  # MSVC's linker writes 6.0 already; GNU ld writes the oldest Windows it knows of, 5.2 or older.
  if(NOT MSVC)
    set(major ${TVC_WINDOWS_MAJOR_VERSION})
    set(minor ${TVC_WINDOWS_MINOR_VERSION})
    target_link_options(${target} PRIVATE
      "LINKER:--major-subsystem-version,${major},--minor-subsystem-version,${minor}"
      "LINKER:--major-os-version,${major},--minor-os-version,${minor}")
  endif()
endfunction()
