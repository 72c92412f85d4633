/*
 * Counts the shell as ready once the bootstrap holds a value without error and both flags are
 * known, be they true or false.
 */
#include "shell/app/shell_ready.h"

#include "shell/bootstrap/bootstrap.h"
#include "shell/session/auth_flags.h"

namespace norvale::shell {

bool shellReady(platform::Ref ref)
{
    const platform::AsyncValue<void> bootstrap = ref.watch(bootstrapProvider);
    return bootstrap.hasValue() && !bootstrap.hasError() && ref.watch(authedProvider).has_value() &&
           ref.watch(onboardedProvider).has_value();
}

} // namespace norvale::shell
