// Boot: apply the theme before anything is drawn, connect the page bridge,
// then draw the first-run flow for `setup` and the chrome for every other label.
import { render } from 'preact';
import './styles/index.css';
import { theme_store } from './theme';
import { set_bridge, type Bridge } from './bridge/bridge';
import { connect_qt_bridge } from './bridge/qt_adapter';
import { Chrome } from './chrome/chrome';
import { FirstRun } from './first_run/first_run';

const themes = theme_store();
themes.apply();

function connect(): Promise<Bridge> {
  if (window.__parvelloBridge) return Promise.resolve(window.__parvelloBridge);
  const transport = window.qt?.webChannelTransport;
  if (transport) return connect_qt_bridge(transport);
  return Promise.reject(new Error('no page bridge: this page runs only inside the browser'));
}

connect().then(
  (bridge) => {
    set_bridge(bridge);
    const root = document.getElementById('root');
    if (!root) return;
    if (bridge.label === 'setup') render(<FirstRun bridge={bridge} />, root);
    else render(<Chrome bridge={bridge} themes={themes} />, root);
  },
  (e) => console.error('parvello:', e instanceof Error ? e.message : e),
);
