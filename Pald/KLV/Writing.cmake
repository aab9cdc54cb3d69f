# KLV writing sources and tests.
target_sources(Pald PRIVATE
  KLVWriter.cpp
  KLVFill.cpp
  KLVEmitters.cpp
)

pald_add_tests(PaldKLVWritingTests
  tests/KLVWriterTests.cpp
  tests/KLVFillTests.cpp
  tests/KLVEmitterTests.cpp
)

if(SKIFFA_TESTS)
  add_executable(PaldKLVWritingFixtureTests tests/KLVWriterFixtureTests.cpp)
  target_link_libraries(PaldKLVWritingFixtureTests PRIVATE Pald PaldTestSupport GTest::gtest_main)
  add_dependencies(PaldKLVWritingFixtureTests mxf_fixtures)
  target_compile_definitions(PaldKLVWritingFixtureTests PRIVATE FIXTURE_DIR="${SKIFFA_FIXTURE_DIR}")
  gtest_discover_tests(PaldKLVWritingFixtureTests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 60)
endif()
