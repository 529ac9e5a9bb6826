// What the setup window draws until the first-run flow is in place. It calls
// none of the chrome's commands.
import { use_theme } from './theme';
import { TEXTS } from './texts';

export function FirstRunPlaceholder() {
  const themes = use_theme();
  return (
    <main class="first-run">
      <img class="first-run-mark" src={themes.wordmark} alt="" width={64} height={64} draggable={false} />
      <h1>{TEXTS.first_run.title}</h1>
    </main>
  );
}
