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

pald_add_fixture_tests(PaldKLVWritingFixtureTests tests/KLVWriterFixtureTests.cpp)
