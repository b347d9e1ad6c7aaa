import { mount } from 'svelte';
import './styles/app.css';
import AppRoot from './components/AppRoot.svelte';
import { drawsBackdropBlur, platformClass } from './lib/platform';
import { exposeForAutomation } from './lib/automation';

document.body.classList.add(platformClass(navigator.userAgent));
if (!drawsBackdropBlur(navigator.userAgent)) document.body.classList.add('no-backdrop-blur');

exposeForAutomation();

mount(AppRoot, { target: document.getElementById('app')! });
