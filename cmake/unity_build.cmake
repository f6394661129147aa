# A clean build compiles the sources in batches, one translation unit per batch, so the Qt,
# QCoro and sanitizer headers are parsed once per batch instead of once per file. An edit then
# recompiles its whole batch, so a build through ccache (a developer's) leaves it off, as it does
# the precompiled headers; -DVELTRA_UNITY=ON|OFF decides.
#
# Files of one batch share a translation unit: names in anonymous namespaces must differ between
# files of one directory (sources are sorted, so a batch holds neighbours), or the odd file stays
# out of the batches (SKIP_UNITY_BUILD_INCLUSION). g++ takes a batch's sources for headers and
# warns when a coroutine frame holds a type of a file's anonymous namespace (-Wsubobject-linkage):
# sound within one translation unit, so that warning is off in batches.
option(VELTRA_UNITY "Compile each program's sources in batches (unity build)" ${VELTRA_CLEAN_BUILD_SPEEDUPS})
set(VELTRA_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

function(veltra_unity_build target)
  if(VELTRA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                          UNITY_BUILD_BATCH_SIZE ${VELTRA_UNITY_BATCH_SIZE})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
