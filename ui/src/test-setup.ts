// Shared set-up of the page tests.
export {};
