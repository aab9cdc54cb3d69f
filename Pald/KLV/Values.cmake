# Value coding sources and tests.
target_sources(Pald PRIVATE
  ValueCoding.cpp
  Identifiers.cpp
)

pald_add_tests(PaldKLVValueTests
  tests/ValueCodingTests.cpp
  tests/IdentifierTests.cpp
)

pald_add_fixture_tests(PaldKLVValueFixtureTests tests/ValueFixtureTests.cpp)
