// Shared set-up of the page tests: components rendered by a test are removed after it.
import '@testing-library/svelte/vitest';
