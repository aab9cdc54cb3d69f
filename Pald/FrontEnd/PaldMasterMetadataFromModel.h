// A parsed header-metadata model of one of the four essence formats, summed up
// as master metadata: the inverse of the model builder.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "Model/Preface.h"

#include <memory>

// Every structural expectation is a contract check; the first that fails
// throws util::assertion_failure and no record is returned.
std::shared_ptr<PaldMasterMetadata> createPaldMasterMetadata(std::shared_ptr<Preface const> preface);
