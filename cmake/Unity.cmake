# Unity builds: each target's sources compiled a batch at a time, one
# translation unit a batch. Under the sanitizers and the fuzzers' coverage most
# of a source's compile goes to the headers it includes and to the inline
# functions and templates it instantiates, which every source of a batch
# shares, so a batch costs half to two thirds of its sources compiled apart. On in
# the test build (SKIFFA_FUZZ: scripts/build, CI), where a tree configured
# before takes it up when it next reconfigures. A file's anonymous namespace,
# statics and using-directives are then seen by the sources after it in its
# batch, so their names must not clash: a constant two sources share goes
# into a header both include.
option(SKIFFA_UNITY "Compile each target's sources in batches (unity build)" ${SKIFFA_FUZZ})
# Sixteen sources a batch took 0.88 of the compile time of eight (a clean
# build's targets compiled both ways side by side), which a two-processor CI
# run needs to stay within its time.
set(SKIFFA_UNITY_BATCH 16 CACHE STRING "Sources in one batch of the unity build")
if(SKIFFA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SKIFFA_UNITY_BATCH})
endif()

# Targets whose sources still hold helpers of the same name in their
# anonymous namespaces keep their sources apart. A new target whose sources
# clash fails in the test build with "redefinition of" or "is ambiguous":
# give the helpers names of their own, or list it here.
set(SKIFFA_UNITY_APART
  skiffa-core QuickTimeFixtureTests PaldFrontEndTests PaldStructureValidationTests
  ZentSDKAliasListTests ZentSDKNonRealTimeMetaTests ZentSDKSMITests)

# The engine and its tests name the movie layer's types through `using
# namespace QuickTime`, whose Track and Component meet the toolkit's global
# ones. In a batch, a source's using-directive would make the toolkit's model
# headers ambiguous to the sources after it, so each batch reads the model
# first; the sources name the movie layer's Track and Component in full.
set(SKIFFA_UNITY_MODEL_FIRST
  ConverterLibrary ConverterMovieTestSupport ConverterLibraryTests ConverterLibraryFixtureTests)

# Called once, after every folder is added.
function(skiffa_unity_apart)
  if(NOT SKIFFA_UNITY)
    return()
  endif()
  foreach(target IN LISTS SKIFFA_UNITY_APART)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
  foreach(target IN LISTS SKIFFA_UNITY_MODEL_FIRST)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE
        "#include \"Model/Preface.h\"\n#include \"Model/DescriptiveMetadata.h\"")
    endif()
  endforeach()
endfunction()
