#include "Mdl_Opts.h"

namespace tvl {

ProgramOptions Opts;

} // namespace tvl
