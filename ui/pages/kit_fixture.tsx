// Draws every control of the kit once, for the kit's page test.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { Alert, Badge, Button, Divider, SelectField, Surface, Switch, TextField, Tooltip } from '../src/kit/kit';

function Fixture() {
  // `draws` counts the redraws, for a test that waits for one.
  const [draws, redraw] = useState(0);
  const [controlled] = useState(true);
  return (
    <div id="kit" data-draws={draws}>
      <section id="tooltip">
        <Tooltip text="Reload this page">
          <button type="button">R</button>
        </Tooltip>
      </section>
      <section id="badges">
        <Badge>Neutral</Badge>
        <Badge variant="accent">Accent</Badge>
        <Badge variant="success">Done</Badge>
        <Badge variant="warning">Careful</Badge>
      </section>
      <section id="fields">
        <TextField label="Search history" hint="Type a word" placeholder="Search" class="wide " />
        <TextField id="given" />
        <SelectField label="Engine" id="engine" class="">
          <option value="a">A</option>
        </SelectField>
      </section>
      <section id="switches">
        <Switch label="Uncontrolled" />
        <Switch label="Controlled" checked={controlled} on_change={() => redraw((n) => n + 1)} />
        <Switch label="Disabled" disabled />
        <button type="button" id="redraw" onClick={() => redraw((n) => n + 1)}>
          redraw
        </button>
      </section>
      <section id="alerts">
        <Alert title="Saved" variant="success">
          All good.
        </Alert>
        <Alert variant="warning">Look out.</Alert>
        <Alert variant="bogus">Unknown.</Alert>
        <Alert>Plain.</Alert>
      </section>
      <section id="dividers">
        <Divider label="or" />
        <Divider />
      </section>
      <section id="buttons">
        <Button>Solid</Button>
        <Button variant="outline" class="extra" disabled>
          Outline
        </Button>
        <Button variant="quiet" href="#somewhere">
          Quiet link
        </Button>
      </section>
      <Surface as="article" class="card">
        Surface
      </Surface>
    </div>
  );
}

render(<Fixture />, document.getElementById('root')!);
