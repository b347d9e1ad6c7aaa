// The splash page's script, a file of its own: the pages' policy runs no inline script.
(() => {
  const bridge = window.__QUORVANE__;
  const CHECK_SVG =
    '<svg class="check-svg" width="14" height="14" viewBox="0 0 16 16" fill="none">' +
    '<circle cx="8" cy="8" r="7" fill="#22c55e"/>' +
    '<path d="M5 8l2 2 4-4" stroke="#ffffff" stroke-width="1.5" ' +
    'stroke-linecap="round" stroke-linejoin="round"/></svg>';
  const SPINNER_HTML = '<div class="spinner"></div>';
  const STEPS = ['init', 'check', 'download', 'extract', 'verify'];
  const FALLBACK_ERROR = 'Setup failed. Please check your internet connection.';

  let needsDownload = false;
  let setupDone = false;

  const byId = (id) => document.getElementById(id);

  function setStep(id, className, icon) {
    const step = byId('step-' + id);
    if (!step) return;
    step.className = className;
    const cell = byId('icon-' + id);
    if (icon !== undefined && cell) cell.innerHTML = icon;
  }
  const setStepDone = (id) => setStep(id, 'step done', CHECK_SVG);
  const setStepActive = (id) => setStep(id, 'step active', SPINNER_HTML);
  const setStepDim = (id) => setStep(id, 'step dim');

  function showChecklist() {
    byId('loading-indicator').classList.add('hidden');
    byId('checklist').classList.remove('hidden');
  }

  function hideAll() {
    byId('checklist').classList.add('hidden');
    byId('progress-wrap').classList.remove('visible');
    byId('error-wrap').classList.remove('visible');
  }

  function handleState(state) {
    if (setupDone || !state) return;
    switch (state.type) {
      case 'downloading': {
        if (!needsDownload) {
          needsDownload = true;
          showChecklist();
          setStepDone('init');
          setStepDone('check');
          setStepActive('download');
        }
        byId('progress-wrap').classList.add('visible');
        byId('progress-bar').style.width = Number(state.percent).toFixed(1) + '%';
        byId('progress-detail').textContent = state.downloaded + ' MB / ' + state.total + ' MB';
        break;
      }
      case 'extracting':
        if (!needsDownload) break;
        setStepDone('download');
        byId('progress-wrap').classList.remove('visible');
        setStepActive('extract');
        break;
      case 'verifying':
        if (!needsDownload) break;
        setStepDone('extract');
        setStepActive('verify');
        break;
      case 'ready':
        setupDone = true;
        if (needsDownload) setStepDone('verify');
        setTimeout(() => bridge.invoke('close_splashscreen', {}), 300);
        break;
      case 'error':
        if (needsDownload) hideAll();
        else byId('loading-indicator').classList.add('hidden');
        byId('error-msg').textContent = state.message ? state.message : FALLBACK_ERROR;
        byId('error-wrap').classList.add('visible');
        break;
      default:
        // "initializing" and "checking" leave the loader: a download may not be needed.
        break;
    }
  }

  function failed(error) {
    if (!setupDone) handleState({ type: 'error', message: String(error) });
  }

  function retry() {
    needsDownload = false;
    setupDone = false;
    hideAll();
    byId('loading-indicator').classList.remove('hidden');
    STEPS.forEach(setStepDim);
    bridge.invoke('retry_setup', {}).catch(failed);
  }

  // Closing both windows ends the process; close_splashscreen would show the main window.
  function quit() {
    const close = (label) => bridge.invoke('plugin:window|close', { label });
    close('main')
      .catch(() => {})
      .then(() => close('splashscreen'));
  }

  document.addEventListener('DOMContentLoaded', () => {
    bridge.listen('setup-progress', (event) => handleState(event.payload)).catch(() => {});
    bridge.invoke('run_setup', {}).catch(failed);
    byId('btn-retry').addEventListener('click', retry);
    byId('btn-quit').addEventListener('click', quit);
  });
})();
