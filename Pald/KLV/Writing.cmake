# KLV writing sources and tests.
