/*
 * Gathers, from one options record, the scan settings, key file and strength that a space figure
 * depends on.
 */
#include "SpaceInputs.h"

#include "Mdl_Opts.h"

namespace tvl {

SpaceInputs SpaceInputs::of(const ProgramOptions& o)
{
    SpaceInputs in;
    in.Scan = StegoSettings::from(o);
    in.KeyFile = o.KeyFile;
    in.CodeLength = o.EncryptionStrength;
    return in;
}

} // namespace tvl
