// The permission prompt: the first waiting request of the tabs on the
// screen (the window passes only theirs), with how many more wait there. The list is never edited here:
// every raise of the permission revision reads it again, and the last answer
// to arrive wins.
import { useEffect, useState } from 'preact/hooks';
import { Bell, Camera, Clipboard, MapPin, Mic, ShieldQuestionMark, Timer } from 'lucide-preact';
import type { ComponentType } from 'preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { invoke_command, type PermissionPrompt as Prompt } from '../bridge/commands';
import { Button } from '../kit/kit';
import { embedding_line, prompt_icon, prompt_phrases, waiting_line, type PromptIcon } from './prompt_logic';
import '../styles/chrome_bars.css';

export function use_permission_prompts(bridge: Bridge, revision: number): Prompt[] {
  const [prompts, set_prompts] = useState<Prompt[]>([]);
  useEffect(() => {
    invoke_command(bridge, 'permission_prompts').then(
      (list) => set_prompts(list),
      (e) => log_failure('permission_prompts', e),
    );
  }, [bridge, revision]);
  return prompts;
}

const ICONS: Record<PromptIcon, ComponentType<{ size?: number }>> = {
  camera: Camera,
  microphone: Mic,
  pin: MapPin,
  bell: Bell,
  clipboard: Clipboard,
  stopwatch: Timer,
  'shield-question': ShieldQuestionMark,
};

const ANSWERS = [
  { label: 'Allow once', answer: 'allow_once', variant: 'outline' },
  { label: 'Block', answer: 'block', variant: 'outline' },
  { label: 'Allow', answer: 'allow', variant: 'solid' },
] as const;

export function PermissionPrompt({ bridge, prompts, raise }: { bridge: Bridge; prompts: Prompt[]; raise(): void }) {
  const shown = prompts[0];
  if (!shown) return null;
  const Icon = ICONS[prompt_icon(shown.kinds)];
  const embedded = embedding_line(shown);
  const waiting = waiting_line(prompts.length - 1);
  const answer = (value: string) =>
    invoke_command(bridge, 'answer_permission', { id: shown.id, answer: value })
      .catch((e) => log_failure('answer_permission', e))
      .finally(raise);
  return (
    <div class="permission-prompt" data-no-drag role="alertdialog" aria-label="Site permission request">
      <div class="permission-prompt-inner">
        <span class="permission-prompt-icon">
          <Icon size={16} />
        </span>
        <div class="permission-prompt-text">
          <p class="permission-prompt-ask">
            <strong class="permission-prompt-origin">{shown.origin}</strong> wants to {prompt_phrases(shown)}
          </p>
          {embedded && <p class="permission-prompt-context">{embedded}</p>}
          {waiting && <p class="permission-prompt-context">{waiting}</p>}
        </div>
        <div class="permission-prompt-actions">
          {ANSWERS.map((a) => (
            <Button key={a.answer} variant={a.variant} onClick={() => void answer(a.answer)}>
              {a.label}
            </Button>
          ))}
        </div>
      </div>
    </div>
  );
}
