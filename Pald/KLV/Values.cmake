# Value coding sources and tests.
target_sources(Pald PRIVATE
  ValueCoding.cpp
  Identifiers.cpp
)

pald_add_tests(PaldKLVValueTests
  tests/ValueCodingTests.cpp
  tests/IdentifierTests.cpp
)

if(SKIFFA_TESTS)
  add_executable(PaldKLVValueFixtureTests tests/ValueFixtureTests.cpp)
  target_link_libraries(PaldKLVValueFixtureTests PRIVATE Pald PaldTestSupport GTest::gtest_main)
  add_dependencies(PaldKLVValueFixtureTests mxf_fixtures)
  target_compile_definitions(PaldKLVValueFixtureTests PRIVATE FIXTURE_DIR="${SKIFFA_FIXTURE_DIR}")
  gtest_discover_tests(PaldKLVValueFixtureTests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 60)
endif()
