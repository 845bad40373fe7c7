// DOS as the extender serves it (int 21h), with the console.
#pragma once

namespace pc {

// Power-on: no extended key half read; serves int 21h. The console is kept.
void PowerOnDos();

}  // namespace pc
