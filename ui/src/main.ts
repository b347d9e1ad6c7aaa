import { mount } from 'svelte';
import './styles/app.css';
import AppRoot from './components/AppRoot.svelte';

document.body.classList.add(
  navigator.userAgent.includes('Windows') ? 'platform-windows' : 'platform-macos',
);

mount(AppRoot, { target: document.getElementById('app')! });
