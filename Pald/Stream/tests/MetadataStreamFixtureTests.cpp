// written once the descriptor classes are in
