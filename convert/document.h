// One document through the native engine: read and decode it as the window does, note what
// the writers will work around, and write it in the chosen format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/plan.h"

namespace md {
class PictureStore;
}

namespace convert {

// Converts job.input and writes job.output (standard output for "-"). In strict mode nothing
// is written when there are warnings. Pictures are shared with the other documents of the
// batch through the store (may be null). Throws std::runtime_error with a Spanish message.
std::vector<Warning> convertDocument(const Job& job, bool strict, std::shared_ptr<md::PictureStore> pictures = nullptr);

}  // namespace convert
