// A command call whose failure has no visible place: the failure text goes to
// the console under the command's name and the call settles with undefined.
import type { Bridge, Json } from './bridge';
import { log_failure } from './bridge';
import { invoke_call, invoke_command, type ArgList, type CommandAnswers, type CommandCall, type CommandName } from './commands';

export function call_or_log<N extends CommandName>(
  bridge: Bridge,
  name: N,
  ...args: ArgList<N>
): Promise<CommandAnswers[N] | undefined> {
  return invoke_command(bridge, name, ...args).catch((e) => {
    log_failure(name, e);
    return undefined;
  });
}

export function call_value_or_log(bridge: Bridge, call: CommandCall): Promise<Json | undefined> {
  return invoke_call(bridge, call).catch((e) => {
    log_failure(call.command, e);
    return undefined;
  });
}
