import { mount } from 'svelte';
import './styles/app.css';
import AppRoot from './components/AppRoot.svelte';
import { platformClass } from './lib/platform';
import { exposeForAutomation } from './lib/automation';

document.body.classList.add(platformClass(navigator.userAgent));

exposeForAutomation();

mount(AppRoot, { target: document.getElementById('app')! });
