import { mount } from 'svelte';
import './styles/app.css';
import AppRoot from './components/AppRoot.svelte';
import { platformClass } from './lib/platform';

document.body.classList.add(platformClass(navigator.userAgent));

mount(AppRoot, { target: document.getElementById('app')! });
