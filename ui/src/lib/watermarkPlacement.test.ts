import { describe, expect, it } from 'vitest';
import { watermarkPlacement } from './watermarkPlacement';

describe('watermarkPlacement', () => {
  it.each([
    ['top-left', { left: '4%', top: '4%' }],
    ['top-center', { left: '50%', top: '4%', transform: 'translate(-50%, 0)' }],
    ['top-right', { right: '4%', top: '4%' }],
    ['center-left', { left: '4%', top: '50%', transform: 'translate(0, -50%)' }],
    ['center', { left: '50%', top: '50%', transform: 'translate(-50%, -50%)' }],
    ['center-right', { right: '4%', top: '50%', transform: 'translate(0, -50%)' }],
    ['bottom-left', { left: '4%', bottom: '4%' }],
    ['bottom-center', { left: '50%', bottom: '4%', transform: 'translate(-50%, 0)' }],
    ['bottom-right', { right: '4%', bottom: '4%' }],
    ['middle', { right: '4%', bottom: '4%' }],
    ['center-center', { right: '4%', bottom: '4%' }],
    ['constructor', { right: '4%', bottom: '4%' }],
  ])('%s', (position, placement) => {
    expect(watermarkPlacement(position)).toEqual(placement);
  });
});
