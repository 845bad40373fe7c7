// sprmake's output file on the host: through host/replace_file.h, as pcxconv writes its own. A
// temporary file beside the output, named for this process, is synced to the disk and renamed
// over the output only once complete, with the permissions of the file it replaces; signals that
// end the program wait until then; temporary files left by killed runs are removed.
#include "../host/replace_file.h"
#include "runtime.h"

namespace {

host::FileReplacement* output = nullptr;

}  // namespace

FILE* OpenOutput(const char* name) {
    delete output;
    output = new host::FileReplacement(name, "sprmake");
    if (output->Open()) return output->File();
    delete output;
    output = nullptr;
    return nullptr;
}

int16_t CloseOutput(FILE* file, int16_t written) {
    if (output == nullptr || file != output->File()) return 0;
    const bool kept = written == 1 && output->Commit();
    delete output;  // abandons what was not committed
    output = nullptr;
    return kept ? 1 : 0;
}
