# Value coding sources and tests.
