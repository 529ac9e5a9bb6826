// A choice drawn as a row of buttons, the chosen one pressed.
import type { SettingOption } from '../../bridge/commands';
import { Button } from '../../kit/kit';

export function Choice({
  label,
  options,
  selected,
  disabled,
  on_choose,
}: {
  label: string;
  options: readonly SettingOption[];
  selected: string | undefined;
  disabled: boolean;
  on_choose: (value: string) => void;
}) {
  return (
    <div class="ip-choice" role="group" aria-label={label}>
      {options.map((o) => (
        <Button
          key={o.value}
          class="ip-choice-option"
          variant={o.value === selected ? 'solid' : 'quiet'}
          aria-pressed={o.value === selected ? 'true' : 'false'}
          disabled={disabled}
          onClick={() => on_choose(o.value)}
        >
          {o.label}
        </Button>
      ))}
    </div>
  );
}
